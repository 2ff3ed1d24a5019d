module "unpinned" {
  source = "bitbucket.org/hashicorp/tf-test-git"
}
