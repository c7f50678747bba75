// Holder of the test programs' shared precompiled header.
