module "unpinned" {
  source = "github.com/hashicorp/consul.git/directory/subdirectory"
}
