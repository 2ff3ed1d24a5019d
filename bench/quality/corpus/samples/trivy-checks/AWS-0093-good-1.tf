resource "aws_s3_bucket" "good_example" {
  bucket = "bucket"
}

resource "aws_s3_bucket_public_access_block" "example" {
  bucket = aws_s3_bucket.good_example.id

  restrict_public_buckets = true
}
