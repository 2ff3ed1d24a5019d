resource "openstack_networking_secgroup_rule_v2" "rule_1" {
  direction        = "ingress"
  ethertype        = "IPv4"
  protocol         = "tcp"
  port_range_min   = 22
  port_range_max   = 22
  remote_ip_prefix = "1.2.3.4/32"
}
