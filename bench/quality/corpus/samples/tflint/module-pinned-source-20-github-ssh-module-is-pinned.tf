module "unpinned" {
  source = "git@github.com:hashicorp/consul.git?ref=pinned"
}
