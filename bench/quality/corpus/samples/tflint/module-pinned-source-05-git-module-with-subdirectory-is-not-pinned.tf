module "unpinned" {
  source = "git://hashicorp.com/consul.git/subdirectory"
}
