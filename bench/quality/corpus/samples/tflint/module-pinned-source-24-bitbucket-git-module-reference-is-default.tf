module "default_git" {
  source = "bitbucket.org/hashicorp/tf-test-git.git?ref=master"
}
