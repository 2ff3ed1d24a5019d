module "default_generic_git_https" {
  source = "git::https://hashicorp.com/consul.git?ref=master"
}

