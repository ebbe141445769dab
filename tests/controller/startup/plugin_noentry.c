/* A shared object without the entry point. */
int somethingElse(void)
{
    return 1;
}
