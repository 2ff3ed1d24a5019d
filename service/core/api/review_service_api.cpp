// Filled in by the endpoints.
