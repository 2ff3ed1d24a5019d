// Filled in by the offline reviewer.
