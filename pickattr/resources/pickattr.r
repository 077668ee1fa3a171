# pickattr.rsc source: placeholder
