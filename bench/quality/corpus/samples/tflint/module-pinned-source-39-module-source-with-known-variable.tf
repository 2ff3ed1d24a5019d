variable "module_source" {
  default = "git://hashicorp.com/consul.git"
}

module "dynamic" {
  source = var.module_source
}
