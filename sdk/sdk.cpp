// Stand-in services.
