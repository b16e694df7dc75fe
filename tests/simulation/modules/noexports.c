/* Exports neither Judge nor Reset. */
int K2SomethingElse(void) { return 1; }
