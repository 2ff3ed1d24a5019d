module "unpinned" {
  source = "./local"
}
