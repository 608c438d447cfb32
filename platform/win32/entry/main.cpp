// Placeholder until the stand-in's entry point lands.
int main() { return 0; }
