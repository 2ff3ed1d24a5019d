module "default_git" {
  source = "github.com/hashicorp/consul.git/subdirectory?ref=master"
}
