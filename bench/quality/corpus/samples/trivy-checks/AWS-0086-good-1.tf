resource "aws_s3_bucket" "good_example" {
  bucket = "mybucket"
}

resource "aws_s3_bucket_public_access_block" "good_example" {
  bucket            = aws_s3_bucket.good_example.id
  block_public_acls = true
}
