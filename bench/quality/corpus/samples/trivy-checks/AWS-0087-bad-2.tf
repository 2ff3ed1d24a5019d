resource "aws_s3_bucket" "example" {
  bucket = "mybucket"
}
resource "aws_s3_bucket_public_access_block" "bad_example" {
  bucket              = aws_s3_bucket.example.id
  block_public_policy = false
}
