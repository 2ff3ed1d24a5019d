resource "aws_s3_bucket" "example" {
  bucket = "example"
  acl    = "private-read"
}
