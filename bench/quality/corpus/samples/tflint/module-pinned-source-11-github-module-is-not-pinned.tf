module "unpinned" {
  source = "github.com/hashicorp/consul"
}
