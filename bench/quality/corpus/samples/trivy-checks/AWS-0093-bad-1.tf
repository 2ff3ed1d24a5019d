resource "aws_s3_bucket" "bad_example" {
  bucket = "bucket"
}

resource "aws_s3_bucket_public_access_block" "example" {
  bucket = aws_s3_bucket.bad_example.id
}
