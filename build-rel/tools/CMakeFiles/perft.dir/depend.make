# Empty dependencies file for perft.
# This may be replaced when dependencies are built.
