// Filled in by the request filter.
