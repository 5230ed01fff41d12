# Empty dependencies file for chess.
# This may be replaced when dependencies are built.
