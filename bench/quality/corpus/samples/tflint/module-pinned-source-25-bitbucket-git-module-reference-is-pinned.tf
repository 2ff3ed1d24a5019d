module "pinned_git" {
  source = "bitbucket.org/hashicorp/tf-test-git.git?ref=pinned"
}
