# SPDX-License-Identifier: GPL-3.0-or-later
"""What each package listed is, in our words: a tagline for the subheading
and a description. A package the index brings in without one is left out,
and the generator's summary names it, so nothing is listed without a
description."""


SUMMARIES = {
    "a2ps": (
        "turns text into PostScript pages",
        "Lays out plain text, program source and other files as PostScript pages ready for a printer, "
        "two pages to a sheet unless told otherwise. It knows the syntax of many programming languages "
        "and can set keywords and comments in their own type face.",
    ),
    "acct": (
        "process accounting tools",
        "Reads the records the kernel can keep about every program that finishes and sums them up by "
        "user or by command. It also reports login sessions and how long each user stayed connected, "
        "which helps on machines that many people share.",
    ),
    "auctex": (
        "writing TeX and LaTeX in Emacs",
        "An extension for the Emacs editor that makes writing TeX and LaTeX documents easier: it "
        "completes macros, runs the typesetter and jumps to the line of an error. A preview mode shows "
        "formulas and figures as pictures right inside the text being edited.",
    ),
    "autoconf": (
        "generates configure scripts",
        "Produces the portable shell script that examines a system before a package is built: which "
        "compiler is there and which headers and functions exist. The author describes the checks in a "
        "short file of macros, and the script it writes runs without Autoconf installed.",
    ),
    "autoconf-archive": (
        "a collection of Autoconf macros",
        "More than five hundred macros for Autoconf, written and tested by many hands: checks for compilers "
        "and their flags, for libraries such as Boost or Python, and for features of the C++ standard. A "
        "package copies the ones it needs into its own m4 folder.",
    ),
    "automake": (
        "generates portable makefiles",
        "Turns short descriptions of what a package builds into makefiles that follow the GNU coding "
        "standards, with targets for installing, testing and making a release tarball. It works hand in "
        "hand with Autoconf and tracks the dependencies between source files by itself.",
    ),
    "barcode": (
        "prints bar codes",
        "Turns strings of text or digits into bar codes in several common symbologies and writes them "
        "as PostScript. A whole sheet of labels can be laid out in one go, and a small library lets "
        "other programs draw the same codes.",
    ),
    "bc": (
        "calculator with unlimited precision",
        "A calculator language that works with numbers of any size and to as many decimal places as "
        "asked for. It reads expressions from the keyboard or from a file and has variables, loops and "
        "functions of its own. The stack-based dc calculator comes with it.",
    ),
    "binutils": (
        "assembler, linker and object file tools",
        "The tools that turn compiler output into programs and libraries: the assembler, the linker and "
        "helpers that list symbols, strip debugging information or copy object files between formats. "
        "Others look inside an executable and show its sections or its machine code.",
    ),
    "bison": (
        "parser generator",
        "Reads a grammar written in an extended BNF notation and writes a parser for it in C, C++ or "
        "Java. It handles the LALR(1) grammars usual for programming languages and can build GLR "
        "parsers for ambiguous ones. Grammars written for yacc mostly work unchanged.",
    ),
    "cflow": (
        "charts the calls in C programs",
        "Reads C source files and prints a chart of which function calls which, from the top down or "
        "turned around to show every caller of a function. The chart can be shaped for people to read "
        "or for other tools to process.",
    ),
    "complexity": (
        "measures how tangled C functions are",
        "Reads C source and scores each function by how hard it is to follow: deep nesting, long chains "
        "of conditions and sheer length all count. The worst offenders are listed first, which shows "
        "where a rewrite would pay off most.",
    ),
    "coreutils": (
        "the basic file, text and shell commands",
        "The everyday commands of a Unix-like system in one package: listing, copying, moving and "
        "removing files, changing permissions, sorting and cutting text, counting lines and printing "
        "dates. Nearly every shell script leans on some of them.",
    ),
    "cpio": (
        "copies files into and out of archives",
        "Packs files into archives in the cpio and tar formats and unpacks them, taking the list of "
        "files from its input. A pass-through mode copies a whole tree from one place to another. It is "
        "often paired with find to choose what goes into an archive.",
    ),
    "ddd": (
        "graphical front end for debuggers",
        "Puts a window around a command-line debugger such as GDB and shows the source with its "
        "breakpoints and the current line. Data structures are drawn as boxes joined by their pointers, "
        "which makes lists and trees far easier to follow while a program runs.",
    ),
    "diffutils": (
        "compares files line by line",
        "The diff, cmp, diff3 and sdiff commands: they show how two files differ, line by line or byte "
        "by byte, and merge the changes of three versions. Their output is what the patch command reads "
        "to apply a change elsewhere.",
    ),
    "direvent": (
        "runs commands when directories change",
        "Watches directories for files being created, written, renamed or deleted and runs a command for "
        "each such event. The rules live in one configuration file, and it relies on the kernel's own "
        "change notification rather than polling.",
    ),
    "emms": (
        "plays music and video from Emacs",
        "An extension for the Emacs editor that keeps playlists and hands each track to an external "
        "player. It browses a music collection by artist and album, reads the tags of the files and "
        "shows what is playing.",
    ),
    "ferret": (
        "data modelling tool",
        "Lets a database be designed as a diagram of entities, their attributes and the relationships "
        "between them. From the finished model it writes the SQL that creates the matching tables.",
    ),
    "findutils": (
        "finds files by name, age and more",
        "The find, xargs and locate commands: find walks a directory tree and picks files by name, size, "
        "age, owner or type, xargs hands long lists of names to another command, and locate looks them "
        "up quickly in a prepared database.",
    ),
    "freedink": (
        "engine for a comic adventure game",
        "A portable engine for a humorous adventure game seen from above, with fights, quests and a "
        "hero who grows stronger, and for the many add-on stories its players have made. The game's "
        "own pictures and sounds are distributed separately.",
    ),
    "freeipmi": (
        "tools for server management controllers",
        "Talks to the management controller built into many server boards, on the machine itself or "
        "across the network. It reads temperatures, fan speeds and the event log, and can switch a "
        "machine on, off or reset it without help from its operating system.",
    ),
    "gawk": (
        "the awk pattern scanning language",
        "A complete awk, the language that reads text line by line, splits each line into fields and "
        "runs actions on the lines that match patterns. It adds many extensions of its own, such as "
        "network connections and a debugger, and suits reports and quick data conversions.",
    ),
    "gcl": (
        "Common Lisp compiler and interpreter",
        "A Common Lisp system that compiles Lisp through C into native machine code. It has carried "
        "several large programs written in Lisp, among them theorem provers and computer algebra "
        "systems.",
    ),
    "gdb": (
        "the source-level debugger",
        "Starts a program under its control, or attaches to one already running, and stops it at chosen "
        "lines or conditions to inspect variables and the call stack. It understands C, C++, Fortran, "
        "Rust and other languages, and debugs remote targets and core dumps.",
    ),
    "gdbm": (
        "key and value database library",
        "A small library that keeps pairs of keys and values in a file and finds any of them quickly "
        "through hashing. A command-line tool examines and edits the database files, and the older dbm "
        "interfaces are offered for old programs.",
    ),
    "gettext": (
        "tools for translating programs",
        "The tools and the library that let a program speak its user's language: they collect the "
        "messages to translate from the source code, merge them with the translators' catalogues and "
        "look up the right translation while the program runs.",
    ),
    "global": (
        "source code tagging system",
        "Builds an index of where every name in a source tree is defined and used, so that an editor "
        "can jump from a use to its definition. It works from the shell and from many editors, and its "
        "htags tool turns a whole tree into hypertext for a web browser.",
    ),
    "glpk": (
        "linear and integer programming kit",
        "A library and a command-line solver for large linear programs and mixed integer problems, "
        "using simplex, interior point and branch and bound methods. Models can be written in its own "
        "modelling language or read from the usual exchange formats.",
    ),
    "gnuastro": (
        "astronomical data analysis programs",
        "Command-line programs and a library for astronomical images and tables: cropping, warping, "
        "convolution, finding faint objects and measuring them. All programs share one style of "
        "options, so they fit well into scripts.",
    ),
    "gnubg": (
        "the backgammon program",
        "Plays backgammon against a person, or watches two people play, at the strength of a top player. It "
        "analyses games and matches move by move, rates each decision and shows where the luck fell, and it "
        "has a graphical board as well as a text mode.",
    ),
    "gnuchess": (
        "the chess program",
        "Plays chess against a person or another program, from the keyboard or through a graphical "
        "board such as XBoard, which it speaks to over a text protocol. It searches the game tree "
        "deeply, opens from a book of known lines and can analyse a given position.",
    ),
    "gnucobol": (
        "COBOL compiler",
        "Translates COBOL programs into C and compiles them with the system's C compiler into native "
        "programs. It follows the COBOL standards closely and reads many dialects of older compilers, "
        "which helps move business programs to new machines.",
    ),
    "gnugo": (
        "plays the game of Go",
        "A program that plays the board game Go against a person or against another program. It speaks "
        "the Go Text Protocol, so many graphical boards can use it, and it can also study saved games.",
    ),
    "gnuit": (
        "text mode file manager and tools",
        "A two-panel file manager for the terminal with a few companion tools such as a file viewer and "
        "a process viewer. Moving between directories, copying and comparing files and running "
        "commands on them take only a few keystrokes.",
    ),
    "gnushogi": (
        "plays Japanese chess",
        "A program that plays shogi, the Japanese relative of chess in which captured pieces may be "
        "dropped back onto the board. It plays in a terminal or behind a graphical board, and a smaller "
        "variant on a five by five board comes with it.",
    ),
    "gperf": (
        "perfect hash function generator",
        "Given a fixed list of words, such as the reserved words of a language, it writes C or C++ code "
        "for a hash function and table that find any of them with a single probe. Compilers and "
        "interpreters use it for fast keyword lookup.",
    ),
    "grep": (
        "searches text for patterns",
        "Reads files line by line and prints the lines that match a pattern, from a plain word to a "
        "full regular expression. Options choose whole words, count the matches, show the lines around "
        "them or search a whole directory tree.",
    ),
    "groff": (
        "typesetting system for manual pages",
        "Formats documents written in roff markup for a terminal, for PostScript or PDF printing, or as "
        "HTML. It is what renders manual pages on most Linux systems, and its preprocessors add tables, "
        "equations and pictures.",
    ),
    "grub": (
        "the boot loader",
        "Starts the operating system when a computer is switched on: it reads the disks and file "
        "systems, offers a menu of systems to choose from and loads the chosen kernel. A command line of "
        "its own helps to recover a machine that no longer boots.",
    ),
    "gsasl": (
        "authentication library for network protocols",
        "A library for the Simple Authentication and Security Layer, through which mail, chat and "
        "directory protocols log a client in. It offers many mechanisms, from plain passwords to "
        "Kerberos, and a command-line tool for trying out servers.",
    ),
    "gsl": (
        "numerical library for C",
        "A large library of numerical routines for C and C++: special functions, linear algebra, random "
        "numbers and statistics, Fourier transforms, integration, root finding and curve fitting. It "
        "gives scientists well-tested building blocks.",
    ),
    "gtypist": (
        "typing tutor",
        "Teaches touch typing in a terminal through lessons and drills that grow harder step by step. It "
        "measures speed and mistakes, and lessons exist for several keyboard layouts and languages.",
    ),
    "gv": (
        "viewer for PostScript and PDF",
        "A graphical viewer for PostScript and PDF documents that leaves the drawing of the pages to a "
        "PostScript interpreter. It zooms, rotates and jumps between pages, and reloads a document that "
        "changes on disk, which suits people writing one.",
    ),
    "gzip": (
        "file compression",
        "Compresses files with the deflate method and restores them again. It is the usual way to "
        "shrink a tar archive, and files ending in .gz are its work.",
    ),
    "hello": (
        "the friendly greeting program",
        "Prints a friendly greeting and not much else. It exists to show how a small program follows "
        "every convention of a well-kept package: options, help text, translations and a manual.",
    ),
    "hp2xx": (
        "converts plotter drawings",
        "Reads vector drawings in HP-GL, the language of pen plotters, and converts them to bitmap and "
        "vector formats for screens and printers. Old plot files can be viewed and reused that way.",
    ),
    "indent": (
        "reformats C source code",
        "Changes the layout of C source code by adding or removing spaces and line breaks to match a "
        "chosen style. Several well-known styles are built in, and every detail can be set with an "
        "option.",
    ),
    "inetutils": (
        "common network clients and servers",
        "A collection of classic networking programs: clients such as ftp, telnet, ping and traceroute, "
        "the matching servers, and the inetd super-server that starts them on demand.",
    ),
    "libextractor": (
        "reads metadata from files",
        "A library that reads metadata such as titles, authors, sizes and formats out of many kinds of "
        "files, from documents and pictures to music and archives. A plugin handles each format, and a "
        "command-line tool prints what it finds.",
    ),
    "libffcall": (
        "calls C functions with arguments built at run time",
        "A library for building function calls whose argument lists are only known while a program runs, "
        "and for callbacks that carry data of their own. Interpreters and foreign function interfaces "
        "use it to reach C code.",
    ),
    "libidn": (
        "international domain names library",
        "Converts domain names written in any script to and from the ASCII form that the domain name "
        "system uses. It also provides the string preparation profiles that several protocols need to "
        "compare user names and passwords.",
    ),
    "libidn2": (
        "international domain names, IDNA 2008",
        "Converts domain names written in any script to and from the ASCII form that the domain name system "
        "uses, following the IDNA 2008 rules and the Unicode TR46 mapping that web browsers apply. It is the "
        "successor of Libidn.",
    ),
    "libmatheval": (
        "evaluates mathematical expressions",
        "A small library that parses a mathematical expression given as text, evaluates it for chosen "
        "values of its variables and works out its derivatives symbolically. Programs use it to let "
        "their users type in formulas.",
    ),
    "libmicrohttpd": (
        "small embeddable web server library",
        "A compact C library that lets a program answer web requests itself, without a separate server "
        "process. It speaks HTTP/1.1 with optional TLS, offers several threading models and is small "
        "enough for embedded devices.",
    ),
    "libsigsegv": (
        "handles page faults in programs",
        "A library that lets a program catch page faults and stack overflows and deal with them, for "
        "example to grow a stack or to run a garbage collector. Language runtimes use it to turn a "
        "crash into an error they can recover from.",
    ),
    "libtasn1": (
        "ASN.1 parsing library",
        "A small library that reads and writes data described in ASN.1 and encoded with the DER rules, "
        "as certificates and many security protocols are. Programs describe the structures in ASN.1 "
        "notation and the library does the encoding.",
    ),
    "libtool": (
        "builds shared libraries portably",
        "Hides behind one command the many ways systems differ in building, naming and installing "
        "shared libraries. It works hand in hand with Autoconf and Automake and brings a small library "
        "for loading modules at run time.",
    ),
    "libunistring": (
        "Unicode string library",
        "Functions for Unicode text in C: converting between encodings, classifying characters, "
        "changing case, normalising, and finding where words and lines may break. It works on strings "
        "in UTF-8, UTF-16 and UTF-32.",
    ),
    "m4": (
        "macro processor",
        "Copies its input to its output while expanding macros, which can take arguments, define other "
        "macros and do arithmetic. It is best known as the engine beneath Autoconf, but it works on any "
        "kind of text.",
    ),
    "mailutils": (
        "mail tools, servers and library",
        "Programs and a library for electronic mail: a command-line mail reader, POP3 and IMAP servers, "
        "a local delivery agent and tools for filtering and sorting messages. It understands many "
        "mailbox formats.",
    ),
    "mes": (
        "a tiny Scheme and C compiler for bootstrapping",
        "A small Scheme interpreter and a C compiler written in it, meant to build a whole operating "
        "system from a tiny seed that can be checked by hand. It is a step towards systems whose "
        "binaries can all be traced back to their source.",
    ),
    "miscfiles": (
        "word lists and reference tables",
        "Plain data files for other programs and for curious people: a word list for spelling checkers, "
        "country and airport codes and other reference tables. It installs data only, no programs.",
    ),
    "nettle": (
        "low-level cryptographic library",
        "A compact library of cryptographic building blocks: hash functions, ciphers, message "
        "authentication codes and public-key algorithms. It leaves memory and protocol handling to the "
        "program that uses it, so it fits into many kinds of software.",
    ),
    "parted": (
        "edits disk partition tables",
        "Creates, removes, resizes and moves the partitions of a disk, and writes the partition table in "
        "the common formats such as GPT and MS-DOS. A library lets other programs, including graphical "
        "partition editors, do the same.",
    ),
    "patch": (
        "applies changes described by diff",
        "Reads the output of diff and applies the changes to the original files, even when those have "
        "moved on a little since the diff was made. It can also take a change back out again and keeps "
        "the parts it could not apply for a person to look at.",
    ),
    "pem": (
        "personal expense manager",
        "Keeps track of personal income and spending from the command line. Each amount is noted with a "
        "category, and reports show the totals by category and over chosen periods.",
    ),
    "plotutils": (
        "plotting programs and library",
        "Programs and a C and C++ library for two-dimensional vector graphics and plots. Drawings can "
        "go to SVG, PNG, PostScript, a window on the screen and more, and the graph program draws "
        "charts straight from data files.",
    ),
    "poke": (
        "interactive editor for binary data",
        "An editor for binary data in which the layout of a file is described in a small programming "
        "language, after which it can be read and changed field by field. It suits work on object "
        "files, file systems and network packets.",
    ),
    "pspp": (
        "statistical analysis of sampled data",
        "A program for statistics on survey and experiment data: descriptive statistics, tests, "
        "regression and factor analysis. It reads the syntax and data files of a widely used proprietary "
        "package and works from a graphical window or the command line.",
    ),
    "pth": (
        "portable threads library",
        "A library of cooperative threads for C programs, scheduled inside the program and driven by "
        "events. It runs on many Unix systems without help from the kernel, which made it a common "
        "choice for portable servers.",
    ),
    "pyconfigure": (
        "configure scripts for Python packages",
        "Templates and macros that let a Python package be set up with the same configure and make "
        "steps as other free software. It helps packagers who want the usual build conventions for "
        "Python code.",
    ),
    "recutils": (
        "tools for plain text databases",
        "Keeps data as readable text records, one field per line, with tools to query, insert, delete "
        "and check them. Record types, keys and constraints can be declared, so a text file behaves "
        "like a small database.",
    ),
    "screen": (
        "terminal multiplexer",
        "Runs several shells and programs inside one terminal and switches between them with a few keys. "
        "The sessions keep running after the terminal is closed or the network drops, and can be picked "
        "up again later, from the same place or another.",
    ),
    "sed": (
        "the stream editor",
        "Changes text as it streams past, following a short script of commands: replace what matches a "
        "pattern, delete lines or insert new ones. It never needs a whole file in memory, so files of "
        "any length are fine.",
    ),
    "sharutils": (
        "shell archives and uuencoding",
        "Packs files into shell archives, plain text that recreates the files when the shell runs it, "
        "and unpacks them again. It also holds uuencode and uudecode, which carry binary files through "
        "channels meant for text.",
    ),
    "shishi": (
        "Kerberos 5 implementation",
        "An implementation of the Kerberos 5 network authentication protocol with a library, client "
        "tools and a key distribution server. Users log in once and then reach network services without "
        "sending their password again.",
    ),
    "shtool": (
        "portable shell tool",
        "One shell script that bundles many small commands a package needs while it is built and "
        "installed, such as installing files, making directories and printing formatted text. It runs "
        "wherever a Bourne shell runs.",
    ),
    "stow": (
        "manages trees of symbolic links",
        "Installs software kept in separate directories by filling a shared tree such as /usr/local "
        "with symbolic links. Removing a package later only removes its links, which keeps software "
        "built by hand tidy.",
    ),
    "tar": (
        "the tape archiver",
        "Gathers many files and directories into one archive file and extracts them again, keeping "
        "names, permissions and dates. It compresses on the fly, appends to archives, compares them "
        "with the disk and makes incremental backups.",
    ),
    "teseq": (
        "shows what terminal control codes do",
        "Reads text full of terminal control sequences, such as a recorded session, and prints it so "
        "that every escape code is shown with a note of what it does. It helps when debugging programs "
        "that draw in a terminal.",
    ),
    "texinfo": (
        "the documentation system",
        "Turns one manual source into an Info document, HTML, a printed book through TeX and more. "
        "Most GNU packages keep their manuals in this format, and the info reader that browses them "
        "comes with it.",
    ),
    "time": (
        "reports what a program used",
        "Runs a command and then tells how long it took and what it used: real, user and system time, "
        "memory and page faults. The layout of the report can be chosen with a format string.",
    ),
    "trueprint": (
        "prints program source nicely",
        "Prints program source code with line numbers, page headers and keywords in bold, and can put "
        "two pages on each sheet. It also lists the functions it found and can mark the lines that "
        "changed since an earlier version.",
    ),
    "units": (
        "converts units of measure",
        "Converts quantities from one unit to another, from feet to metres or from miles per gallon to "
        "litres per hundred kilometres. It knows thousands of units, evaluates expressions with them "
        "and handles nonlinear scales such as temperatures.",
    ),
    "vcdimager": (
        "authoring tool for video discs",
        "Makes the disc images for Video CDs and Super Video CDs from MPEG files, ready to burn. It can "
        "also read such discs and take their contents apart again.",
    ),
    "wdiff": (
        "compares texts word by word",
        "Compares two texts word by word instead of line by line and marks the words deleted and "
        "inserted. That suits prose, where one changed word would otherwise flag a whole paragraph that "
        "was reflowed.",
    ),
    "wget": (
        "downloads files from the web",
        "Fetches files over HTTP, HTTPS and FTP from the command line and carries on without anyone "
        "watching, which suits scripts and slow links. It resumes broken downloads and can mirror whole "
        "sites, rewriting their links for reading offline.",
    ),
    "zile": (
        "a small Emacs-like editor",
        "A lightweight text editor whose keys and commands follow those of Emacs, for places where the "
        "full editor is too big. It starts at once and suits quick edits, rescue systems and small "
        "machines.",
    ),
}
