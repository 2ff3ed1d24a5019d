variable "module_source" {}

module "dynamic" {
  source = var.module_source
}
