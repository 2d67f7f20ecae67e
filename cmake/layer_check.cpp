// Linked with one whole layer library and the layers below it; building it
// is the check, running it only shows that it loads.
int main() { return 0; }
