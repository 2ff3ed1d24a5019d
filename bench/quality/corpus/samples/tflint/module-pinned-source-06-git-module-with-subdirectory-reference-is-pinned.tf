module "pinned_git" {
  source = "git://hashicorp.com/consul.git/subdirectory?ref=v1.2.3"
}
