resource "aws_security_group_rule" "example" {
  type              = "ingress"
  security_group_id = "sg-123456"
  from_port         = 22
  to_port           = 22
  protocol          = "tcp"
  cidr_blocks = [
    "1.2.3.4/32",
    "4.5.6.7/32",
  ]
}
