module "pinned_git" {
  source = "git://hashicorp.com/consul.git?ref=pinned"
}
