module "pinned_git" {
  source = "github.com/hashicorp/consul.git/directory/subdirectory?ref=v1.2.3"
}
