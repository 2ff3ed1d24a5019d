// Filled in by the fix registry.
