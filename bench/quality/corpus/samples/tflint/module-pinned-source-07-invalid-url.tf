module "invalid" {
  source = "git://#{}.com"
}
