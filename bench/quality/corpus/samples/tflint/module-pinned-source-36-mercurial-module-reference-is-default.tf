module "default_mercurial" {
  source = "hg::http://hashicorp.com/consul.hg?rev=default"
}
