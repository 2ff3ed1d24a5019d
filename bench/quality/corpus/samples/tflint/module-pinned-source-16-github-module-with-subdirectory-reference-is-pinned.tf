module "pinned_git" {
  source = "github.com/hashicorp/consul.git/subdirectory?ref=v1.2.3"
}
