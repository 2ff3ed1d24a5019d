module "default_git" {
  source = "git://hashicorp.com/consul.git?ref=master"
}
