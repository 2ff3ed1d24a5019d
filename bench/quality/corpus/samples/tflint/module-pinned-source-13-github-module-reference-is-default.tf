module "default_git" {
  source = "github.com/hashicorp/consul.git?ref=master"
}
