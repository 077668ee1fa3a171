# pickattr.rsc: the resources of the Select By Attributes plug-in.
#
# The plug-in refers to everything here by number: message lists by list id and entry, dialogs and their items
# by id, the command words by command number. The format is described in docs/resources.md; the build compiles
# this file with `rcomp -o pickattr.rsc pickattr.r`.

include "records.r"     # structure descriptions of the two published records
include "commands.r"    # the key-in command words
include "messages.r"    # message lists and the sampling tool's name and prompt
include "lists.r"       # list rows, list menus and synonym lists
include "dialogs.r"     # dialogs 1 to 9
