# Warnings for the project's own targets: -Wall -Wextra clean is the rule.
add_compile_options(-Wall -Wextra)
