/* ctype.h - classes of characters, as the C locale has them: only the
 * ASCII letters are letters, bytes 80h-FFh are in no class. */
#ifndef ZUL_REALMODE_CTYPE_H
#define ZUL_REALMODE_CTYPE_H

#ifdef __cplusplus
extern "C" {
#endif

int isalnum(int c);
int isalpha(int c);
int isblank(int c);
int iscntrl(int c);
int isdigit(int c);
int isgraph(int c);
int islower(int c);
int isprint(int c);
int ispunct(int c);
int isspace(int c);
int isupper(int c);
int isxdigit(int c);
int tolower(int c);
int toupper(int c);

#ifdef __cplusplus
}
#endif

#endif
