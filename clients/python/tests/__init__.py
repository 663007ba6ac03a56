# The client's tests; they start the real agent on a simulated desktop.
