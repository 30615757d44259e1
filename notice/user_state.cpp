// User state.
