module "pinned_git" {
  source = "github.com/hashicorp/consul.git?ref=pinned"
}
