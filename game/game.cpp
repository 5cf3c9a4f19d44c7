// Game library.
