// Build anchor; removed once the folder has its units.
