// Text rendering.
