# hosts: below
