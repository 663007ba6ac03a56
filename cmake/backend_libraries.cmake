# Libraries the backends are built on, each from a Debian package that scripts/install-deps
# installs.
