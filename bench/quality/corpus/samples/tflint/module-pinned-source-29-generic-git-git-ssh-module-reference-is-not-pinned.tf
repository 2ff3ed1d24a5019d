module "unpinned_generic_git_ssh" {
  source = "git::ssh://git@github.com/owner/repo.git"
}

